// The page frame: shared state, the request routine, dialogs and toasts, sounds, the side
// menu and views, the screens before sign-in, the start sequence and the timers.
'use strict';
/*@include desktop/frame/state.js*/
/*@include desktop/frame/request.js*/
/*@include desktop/frame/ui.js*/
/*@include desktop/frame/sound.js*/
/*@include desktop/frame/views.js*/
/*@include desktop/frame/screens.js*/
/*@include desktop/frame/signup.js*/
/*@include desktop/frame/start.js*/
/*@include desktop/frame/telegram.js*/
