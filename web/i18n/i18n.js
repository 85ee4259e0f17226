// Interface translation, loaded first by every page as "/img/i18n.js": the phrase and word
// dictionaries, then the translator that applies them to the page.
(function () {
'use strict';
// Russian phrase → [Uzbek (Latin script), English]; an empty translation removes the phrase.
var PHRASES = Object.create(null);
// Whole words only (the names of months and weekdays in dates): lower-case Russian word →
// [Uzbek, English].
var WORDS = Object.create(null);
function krPhrases(table) { for (var k in table) PHRASES[k] = table[k]; }
function krWords(table) { for (var k in table) WORDS[k.toLowerCase()] = table[k]; }
// Composed texts: a Russian sentence with named parts → the sentence in [Uzbek, English] with
// the same parts; see translate.js for the parts' rules.
var TEMPLATES = [];
function krTemplates(table) { for (var k in table) TEMPLATES.push([k, table[k]]); }

/*@include i18n/dict/common.js*/
/*@include i18n/dict/frame.js*/
/*@include i18n/dict/clients.js*/
/*@include i18n/dict/manage.js*/
/*@include i18n/dict/phone.js*/
/*@include i18n/dict/composed.js*/
/*@include i18n/dict/server.js*/

/*@include i18n/translate.js*/
})();
