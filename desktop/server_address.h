// The address of the CRM server an agent computer connects to: how a typed address is
// normalised and how it is checked.
#pragma once

#include <string>
#include <string_view>

namespace kr {

// "192.168.1.20" → "192.168.1.20:47816", "crm.example.com/x" → "https://crm.example.com",
// "fe80::1" → "[fe80::1]:47816"; "" when nothing usable was typed.
std::string normalizeServer(std::string_view text);

// True when GET address + "/api/status" answers a JSON object whose `app` is "laventa"
// (8-second limit).
bool testServer(const std::string& address);

// Splits "host:port" or "[v6]:port" at the port's colon the way network addresses are split
// everywhere: false for a text without a port or with a colon too many.
bool splitAddress(std::string_view s, std::string* host, std::string* port);

}  // namespace kr
