#pragma once
// The records the rename commands exchange with the page, and the rollback log's entries as
// they read back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/record_reader.h"
#include "core/result.h"

namespace kestrova {

struct RenameOperation {
  std::string operation_type;  // "rename", "move" or "convert"
  std::string original_path;
  std::string new_path;
  std::optional<std::string> backup_path;
  std::string operation_id;  // "subtitle_…" marks a subtitle operation
};

struct ApplyRenamesRequest {
  std::vector<RenameOperation> operations;
  std::string server_id;
  nlohmann::json settings;  // "_settings": required, carried unchanged
};

struct PreviewRenamesRequest {
  std::string library_id;
  std::vector<std::string> scope;
  nlohmann::json settings;
  std::string server_id;
};

struct MovieDestinationItem {
  std::string rating_key;
  std::string original_path;
  std::string base_name;
  std::string title;
  std::optional<std::int32_t> year;
};

struct MovieDestinationRequest {
  nlohmann::json settings;
  std::vector<std::string> library_roots;
  std::vector<MovieDestinationItem> items;
};

struct CleanupEmptyFoldersRequest {
  std::string server_id;
  std::vector<std::string> original_paths;
};

struct CharacterReplacement {
  std::string separators;
  std::string quotes;
  std::string wildcards;
  std::string brackets;
  std::string general;
};

struct RenameResult {
  bool success = false;
  std::uint64_t operations_applied = 0;
  std::uint64_t operations_failed = 0;
  std::string rollback_log_path;
  std::vector<std::string> errors;
};

struct PreviewResult {
  std::vector<RenameOperation> video_operations;
  std::vector<RenameOperation> subtitle_operations;
  std::vector<std::string> warnings;
  std::vector<std::string> blocking_errors;
  // The video previews: the scope paths, as given, whose file is not on disk where they map to.
  std::vector<std::string> missing_files;
};

struct MovieDestination {
  std::string rating_key;
  std::string proposed;
};

struct CleanupResult {
  std::vector<std::string> removed_directories;
  std::vector<std::string> errors;
};

// The entries of a rollback log, read from its text (faults end with the position).
Result<std::vector<RenameOperation>> read_rename_operations_text(std::string_view text);

}  // namespace kestrova

namespace kestrova::json {

KESTROVA_RECORD(RenameOperation, false);
KESTROVA_RECORD(ApplyRenamesRequest, false);
KESTROVA_RECORD(PreviewRenamesRequest, false);
KESTROVA_RECORD(MovieDestinationItem, false);
KESTROVA_RECORD(MovieDestinationRequest, false);
KESTROVA_RECORD(CleanupEmptyFoldersRequest, false);
KESTROVA_RECORD(CharacterReplacement, false);
KESTROVA_RECORD(RenameResult, false);
KESTROVA_RECORD(PreviewResult, false);
KESTROVA_RECORD(MovieDestination, false);
KESTROVA_RECORD(CleanupResult, false);

}  // namespace kestrova::json
