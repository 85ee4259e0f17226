// Starts the page once every script above has been read.
krBoot();
