// The page frame: the request routine, the start sequence, sign-in, navigation, sounds.
'use strict';
