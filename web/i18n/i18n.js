// Interface translation, loaded first by every page as "/img/i18n.js": the phrase and word
// dictionaries, then the translator that applies them to the page.
(function () {
'use strict';
// Russian phrase → [Uzbek (Latin script), English]; an empty translation removes the phrase.
var PHRASES = Object.create(null);
// Whole words only: lower-case Russian word → [Uzbek, English].
var WORDS = Object.create(null);
function krPhrases(table) { for (var k in table) PHRASES[k] = table[k]; }
function krWords(table) { for (var k in table) WORDS[k.toLowerCase()] = table[k]; }

/*@include i18n/dict/common.js*/
/*@include i18n/dict/frame.js*/
/*@include i18n/dict/clients.js*/
/*@include i18n/dict/manage.js*/
/*@include i18n/dict/phone.js*/

/*@include i18n/translate.js*/
})();
