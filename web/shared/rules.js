// Client rules shared by the desktop, mini-app and lite pages (and loaded by the Node unit
// tests): plain functions with no access to the page.
'use strict';
