// Phrases of the phone texts: Russian → [Uzbek (Latin script), English].
krPhrases({
});
