// The translator: the language store, the translation of one string and the page watcher.
window.I18N = { phrases: PHRASES, words: WORDS };
