// Sales, money and management screens.
