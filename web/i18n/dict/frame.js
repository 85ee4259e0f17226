// Phrases of the frame texts: Russian → [Uzbek (Latin script), English].
krPhrases({
});
