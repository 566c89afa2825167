/*
 * Keeps the access token in the Secret Service through libsecret's blocking calls. read, write and
 * erase each first ask for the session bus, so a missing bus gives the "unreachable" prefix with a
 * plain reason. Each then calls libsecret with one schema and the fixed service and user
 * attributes. Any GError becomes text whose prefix tells whether the service could not be reached
 * or answered with a failure. A read returns the stored bytes as they are, and no entry gives an
 * empty optional.
 */
#include <libsecret/secret.h>

#include <string>

#include "core/app_identity.h"
#include "platform/glib_owned.h"
#include "platform/token_store.h"

namespace kestrova::platform {
namespace {

// Function-local statics build the schema once and keep it and its name string alive for every
// later call, since the schema holds a pointer into that string.
const SecretSchema* token_schema() {
  // Matched by the two attributes alone, so the entry stays the same whatever the schema's name.
  static const std::string name = std::string(kAppIdentifier) + ".Token";
  // The attribute entry with a null name ends the attribute list.
  static const SecretSchema schema = {
      name.c_str(),
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

const std::string kService(kTokenStoreService);
const std::string kUser(kTokenStoreUser);

using SecretBytes = GlibOwned<SecretValue, secret_value_unref>;

// A failure to reach the service (no bus, no Secret Service on it, the connection gone, no answer)
// means the store cannot be reached; anything the service itself answers is a failure of the store.
bool is_unreachable(const GlibError& error) {
  // No error counts as reachable, so a failed call without a GError is reported with the failure
  // prefix and error_message's fallback text.
  if (!error) return false;
  // Of the GIO errors only a closed connection or a not-found code count as unreachable; every
  // other GIO code is a store failure.
  if (error->domain == G_IO_ERROR) return error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_NOT_FOUND;
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

std::string error_text(const GlibError& error) {
  return std::string(is_unreachable(error) ? kStoreUnreachablePrefix : kStoreFailurePrefix) +
         error_message(error, "unknown error");
}

// Without a session bus libsecret's own text is vague; ask for the bus first and say so plainly.
Result<void> session_bus_reachable() {
  GlibError error;
  // Only whether a connection comes back matters; its reference is dropped when bus goes out of
  // scope.
  GlibObject<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out_pointer(error)));
  if (!bus) return fail(std::string(kStoreUnreachablePrefix) + error_message(error, "no session bus"));
  return {};
}

class SecretServiceTokenStore final : public TokenStore {
 public:
  Result<std::optional<std::string>> read() override {
    // read repackages the bus error text in its own result type; write and erase can return the
    // bus result directly.
    if (auto bus = session_bus_reachable(); !bus) return fail(bus.error());
    GlibError error;
    SecretBytes value(secret_password_lookup_binary_sync(token_schema(), nullptr, out_pointer(error), "service",
                                                         kService.c_str(), "user", kUser.c_str(), nullptr));
    if (error) return fail(error_text(error));
    if (!value) return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // A null data pointer is read as an empty secret that is still present, unlike the empty
    // optional returned when there is no entry.
    return std::optional<std::string>(std::string(bytes ? bytes : "", bytes ? length : 0));
  }

  Result<void> write(std::string_view secret) override {
    if (auto bus = session_bus_reachable(); !bus) return bus;
    GlibError error;
    // The size is passed explicitly, so the view need not end in a zero byte.
    SecretBytes value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    gboolean stored = secret_password_store_binary_sync(token_schema(), SECRET_COLLECTION_DEFAULT,
                                                        "kestrova: Plex access token (plex-token)", value.get(),
                                                        nullptr, out_pointer(error), "service", kService.c_str(),
                                                        "user", kUser.c_str(), nullptr);
    // A false result is a failure; error_text names it from the GError, or with its fallback text
    // when none was set.
    if (!stored) return fail(error_text(error));
    return {};
  }

  Result<void> erase() override {
    if (auto bus = session_bus_reachable(); !bus) return bus;
    GlibError error;
    // FALSE without an error: there was nothing to remove.
    secret_password_clear_sync(token_schema(), nullptr, out_pointer(error), "service", kService.c_str(), "user",
                               kUser.c_str(), nullptr);
    if (error) return fail(error_text(error));
    return {};
  }
};

}  // namespace

// Each call gives a new object without state, so several instances read and write the same entry.
std::shared_ptr<TokenStore> make_secret_service_token_store() { return std::make_shared<SecretServiceTokenStore>(); }

}  // namespace kestrova::platform
