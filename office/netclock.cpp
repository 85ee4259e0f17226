// Placeholder source until the network clock lands; keeps the library non-empty.
