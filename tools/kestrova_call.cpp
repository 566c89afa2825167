// kestrova-call NAME 'JSON-ARGS': runs one command the way the page does, headless, waits for
// its answer and prints "OK <compact json>" or "ERR <text>". For tests and debugging.
// `@FILE` in place of the JSON reads the arguments from that file and `-` from standard input:
// a large request (10,000 operations are about 2 MB) does not fit in one command-line argument.
#include <unistd.h>

#include <cstdio>
#include <future>
#include <iostream>
#include <string>

#include "commands/dispatcher.h"
#include "core/file_io.h"
#include "core/json_text.h"

namespace {

// Events have no page to go to: they are written to standard error, one per line.
class HeadlessApp final : public kestrova::AppServices {
 public:
  void emit_event(std::string_view name, const nlohmann::json& payload) override {
    std::cerr << "EVENT " << name << ' ' << kestrova::to_compact_json(payload) << '\n';
  }
};

// The arguments' text as given: inline, from a file (@FILE) or from standard input (-).
kestrova::Result<std::string> argument_text(std::string_view given) {
  if (given == "-") {
    kestrova::FileDescriptor input(STDIN_FILENO);
    auto text = kestrova::read_to_end(input);
    input.release();
    if (!text) return kestrova::fail("cannot read the arguments from standard input: " + text.error());
    return text;
  }
  if (given.starts_with('@')) {
    auto path = given.substr(1);
    auto text = kestrova::read_whole_file(path);
    if (!text) return kestrova::fail("cannot read the arguments from " + std::string(path) + ": " + text.error());
    return text;
  }
  return std::string(given);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: kestrova-call NAME ['JSON-ARGS' | @FILE | -]\n";
    return 2;
  }
  const std::string name = argv[1];
  nlohmann::json arguments = nlohmann::json::object();
  if (argc == 3) {
    auto text = argument_text(argv[2]);
    if (!text) {
      std::cerr << "kestrova-call: " << text.error() << '\n';
      return 2;
    }
    auto parsed = kestrova::parse_json_document(*text);
    if (!parsed) {
      std::cerr << "kestrova-call: the arguments are not JSON: " << parsed.error() << '\n';
      return 2;
    }
    arguments = std::move(*parsed);
  }

  std::promise<kestrova::CommandAnswer> answer;
  auto done = answer.get_future();
  kestrova::CommandCall call;
  call.name = name;
  call.arguments = std::move(arguments);
  call.app = std::make_shared<HeadlessApp>();
  call.answer = [&answer](kestrova::CommandAnswer a) { answer.set_value(std::move(a)); };

  if (!kestrova::dispatch_command(std::move(call))) {
    std::cout << "ERR Command " << name << " not found" << std::endl;
    return 1;
  }
  auto result = done.get();
  std::cout << (result.ok ? "OK " : "ERR ") << result.body << std::endl;
  return result.ok ? 0 : 1;
}
