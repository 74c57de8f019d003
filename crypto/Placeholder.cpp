// Replaced by the ciphers.
