// kestrova-call NAME 'JSON-ARGS': runs one command the way the page does, headless, waits for
// its answer and prints "OK <compact json>" or "ERR <text>". For tests and debugging.
#include <cstdio>
#include <future>
#include <iostream>
#include <string>

#include "commands/dispatcher.h"
#include "core/json_text.h"

namespace {

// Events have no page to go to: they are written to standard error, one per line.
class HeadlessApp final : public kestrova::AppServices {
 public:
  void emit_event(std::string_view name, const nlohmann::json& payload) override {
    std::cerr << "EVENT " << name << ' ' << kestrova::to_compact_json(payload) << '\n';
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: kestrova-call NAME ['JSON-ARGS']\n";
    return 2;
  }
  const std::string name = argv[1];
  nlohmann::json arguments = nlohmann::json::object();
  if (argc == 3) {
    auto parsed = kestrova::parse_json_document(argv[2]);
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
