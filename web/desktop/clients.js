// The client list, the client card, duplicates and their merge, reminders and new-lead announcements.
// Everything stays inside one closure; the frame's hooks and openCard are made global.
(function () {
/*@include desktop/clients/logic.js*/
/*@include desktop/clients/listmodel.js*/
/*@include desktop/clients/rows.js*/
/*@include desktop/clients/list.js*/
/*@include desktop/clients/steps.js*/
/*@include desktop/clients/card.js*/
/*@include desktop/clients/files.js*/
/*@include desktop/clients/dupes.js*/
/*@include desktop/clients/merge.js*/
/*@include desktop/clients/remind.js*/
/*@include desktop/clients/leads.js*/

registerListViews();
window.showReminders = showReminders;
window.announceLeads = announceLeads;
window.rememberLeads = rememberLeads;
window.openCard = openCard;
window.noteRemoteChange = noteRemoteChange;
window.openNewClient = askNewClient;
})();
