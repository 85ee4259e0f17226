// Starts the page once every script above has been read. A script of its own, so that a
// failure while another desktop script is read still leaves the page able to start.
'use strict';
krBoot();
