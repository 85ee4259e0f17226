// Phrases of the manage texts: Russian → [Uzbek (Latin script), English].
krPhrases({
});
