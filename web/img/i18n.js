/* Phrase dictionary of the interface; filled by the translation work. */
window.I18N = window.I18N || {};
