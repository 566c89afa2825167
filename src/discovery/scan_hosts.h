#pragma once
// The subnet scan's parameters and its host list: the caller's list cleaned, or one built from
// the computer's private IPv4 addresses.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/adapters.h"

namespace kestrova {

// The scan's arguments as the page gives them; every one may be absent.
struct ScanArguments {
  std::optional<std::uint64_t> timeout_ms = std::nullopt;
  std::optional<std::uint64_t> max_hosts = std::nullopt;
  std::optional<bool> include_https = std::nullopt;
  std::optional<std::string> run_id = std::nullopt;
  std::optional<std::vector<std::string>> hosts = std::nullopt;
  std::optional<std::uint16_t> port = std::nullopt;
};

// The arguments bounded, the host list ready to probe.
struct ScanParameters {
  std::vector<std::string> hosts;  // at most the host limit
  std::uint64_t timeout_ms = 250;  // 50..1500
  bool include_https = true;
  std::uint16_t port = 32400;
  std::optional<std::string> run_id;
};

// Time-out 250 ms by default, held to 50..1500; host limit 256, held to 16..512; https on; port
// 32400. Given hosts are cleaned (and never added to); without them the list is built from the
// adapters. The list is cut to the host limit.
ScanParameters resolve_scan_parameters(const ScanArguments& arguments, const NetworkAdapterSource& adapters);

// Each entry trimmed of white space; empty ones dropped; order and repeats kept.
std::vector<std::string> clean_host_list(const std::vector<std::string>& hosts);

// For each private IPv4 address (10/8, 172.16/12, 192.168/16) of each adapter: the likely hosts
// of its /24 block first (.1, .2, .254 and the neighbours of its own number), then the rest of
// the block; then the common router addresses. No text twice, at most `limit` texts.
std::vector<std::string> build_scan_hosts(std::uint64_t limit, const NetworkAdapterSource& adapters);

}  // namespace kestrova
