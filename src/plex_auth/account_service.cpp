#include "plex_auth/account_service.h"

#include <mutex>

namespace kestrova {
namespace {

struct Store {
  std::mutex mutex;
  AccountServiceSettings settings;
};

// Never destroyed: a poller may still read it while the process ends.
Store& store() {
  static Store* const s = new Store();
  return *s;
}

}  // namespace

AccountServiceSettings account_service_settings() {
  std::lock_guard lock(store().mutex);
  return store().settings;
}

void set_account_service_settings(AccountServiceSettings settings) {
  std::lock_guard lock(store().mutex);
  store().settings = std::move(settings);
}

void reset_account_service_settings() { set_account_service_settings(AccountServiceSettings{}); }

}  // namespace kestrova
