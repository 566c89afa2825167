#pragma once
// How a command's named arguments are read from the call, with the texts the page gets back
// when one is missing or of the wrong kind.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "core/record_reader.h"
#include "core/result.h"

namespace kestrova::args {

// The application handle: never read from the page's arguments, never fails.
struct App {
  using value_type = AppHandle;
};

// The call's answer sink, for work that answers later from a thread of its own; never fails.
struct Reply {
  using value_type = AnswerSink;
};

// A required argument: absent fails with "missing required key"; null is read like any value
// (so it fails unless T accepts null, as a generic JSON value does).
template <class T>
struct Required {
  using value_type = T;
  std::string_view key;
};

// An optional argument: absent or null gives none.
template <class T>
struct Optional {
  using value_type = std::optional<T>;
  std::string_view key;
};

inline std::string wrap(std::string_view key, std::string_view command, const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + reason;
}

inline Result<AppHandle> read(const CommandCall& call, std::string_view, const App&) { return call.app; }
inline Result<AnswerSink> read(const CommandCall& call, std::string_view, const Reply&) { return call.answer; }

// Finds the key's value, or says why there is none to read.
inline Result<const nlohmann::json*> lookup(const CommandCall& call, std::string_view command, std::string_view key) {
  if (std::holds_alternative<RawBody>(call.arguments)) {
    return fail(wrap(key, command,
                     "command " + std::string(command) + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload"));
  }
  const auto& object = std::get<nlohmann::json>(call.arguments);
  if (!object.is_object()) return static_cast<const nlohmann::json*>(nullptr);
  auto it = object.find(std::string(key));
  if (it == object.end()) return static_cast<const nlohmann::json*>(nullptr);
  return &*it;
}

template <class T>
Result<T> read(const CommandCall& call, std::string_view command, const Required<T>& argument) {
  auto found = lookup(call, command, argument.key);
  if (!found) return fail(found.error());
  if (*found == nullptr) {
    return fail(wrap(argument.key, command,
                     "command " + std::string(command) + " missing required key " + std::string(argument.key)));
  }
  auto value = json::read_from_value<T>(**found);
  if (!value) return fail(wrap(argument.key, command, value.error()));
  return value;
}

template <class T>
Result<std::optional<T>> read(const CommandCall& call, std::string_view command, const Optional<T>& argument) {
  auto found = lookup(call, command, argument.key);
  if (!found) return fail(found.error());
  if (*found == nullptr || (*found)->is_null()) return std::optional<T>{};
  auto value = json::read_from_value<T>(**found);
  if (!value) return fail(wrap(argument.key, command, value.error()));
  return std::optional<T>(std::move(*value));
}

}  // namespace kestrova::args
