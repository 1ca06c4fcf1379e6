// The demo catalogue's web server: it plays the outside sites for the demo
// and for the tests, on a loopback address.
#pragma once

#include <httplib.h>

namespace demo {

class Catalogue;

// Registers every page of the demo sites on the server.
void addRoutes(httplib::Server& server, const Catalogue& catalogue);

}  // namespace demo
