// The client list, the client card, duplicates, reminders and new-lead announcements.
