// Phrases of the common texts: Russian → [Uzbek (Latin script), English].
krPhrases({
});
