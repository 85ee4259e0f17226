// Sales, money and management screens: the month report and KPI panel, salaries and income,
// the journal, staff, settings, author tours, attendance, tour operators, broadcasts and the
// calculator. The arithmetic files come first (no page access), then one file per screen.
'use strict';
/*@include desktop/manage/figures.js*/
/*@include desktop/manage/calc.js*/
/*@include desktop/manage/csv.js*/
/*@include desktop/manage/common.js*/
/*@include desktop/manage/report.js*/
/*@include desktop/manage/fin.js*/
/*@include desktop/manage/log.js*/
/*@include desktop/manage/staff.js*/
/*@include desktop/manage/settings.js*/
/*@include desktop/manage/groups.js*/
/*@include desktop/manage/att.js*/
/*@include desktop/manage/ops.js*/
/*@include desktop/manage/bcast.js*/
/*@include desktop/manage/calcui.js*/

registerView('report', { render: reportRender, redraw: () => { if (!document.querySelector('.mg-report input:focus')) reportRender(mgClear(document.getElementById('main'))); } });
registerView('fin', { render: (main) => { finState.attMonth = ''; finRender(main); },
  redraw: () => finRender(mgClear(document.getElementById('main'))) });
registerView('log', { render: logRender, redraw: () => {} });
registerView('staff', { render: staffRender, redraw: staffDrawList });
registerView('settings', { render: settingsRender, redraw: () => {} });
registerView('groups', { render: groupsRender, redraw: groupsRedraw });
registerView('att', { render: attRender, redraw: () => {} });
registerView('ops', { render: opsRender, redraw: () => {} });
