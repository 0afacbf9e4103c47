/*
 * Gives the environment's callbacks working defaults: sleeping blocks the calling thread, and
 * printing flushes stdout after each message.
 */
#include "probeserver/api/api_environment.h"

#include <cstdio>
#include <thread>

namespace quiver::api {

ApiEnvironment::ApiEnvironment()
    : sleep([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }), print([](const std::string &text) {
          std::fputs(text.c_str(), stdout);
          std::fflush(stdout);
      })
{
}

} // namespace quiver::api
