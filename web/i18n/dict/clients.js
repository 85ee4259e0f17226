// Phrases of the clients texts: Russian → [Uzbek (Latin script), English].
krPhrases({
});
