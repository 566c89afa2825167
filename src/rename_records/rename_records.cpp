/*
 * Tables that map each rename record's members to JSON keys for the shared record reader and
 * writer, plus the entry point that reads a rollback log's text. Each table is built once, on
 * first use, as a function-local static. The key order is the listing order of each record's
 * members.
 */
#include "rename_records/rename_records.h"

namespace kestrova::json {

using kestrova::ApplyRenamesRequest;
using kestrova::CharacterReplacement;
using kestrova::CleanupEmptyFoldersRequest;
using kestrova::CleanupResult;
using kestrova::MovieDestination;
using kestrova::MovieDestinationItem;
using kestrova::MovieDestinationRequest;
using kestrova::PreviewRenamesRequest;
using kestrova::PreviewResult;
using kestrova::RenameOperation;
using kestrova::RenameResult;

// One table serves both the page's operations and the rollback log's entries. `backup_path` is
// optional, and `operation_id` is a plain string.
const std::vector<Field<RenameOperation>>& RecordTraits<RenameOperation>::fields() {
  static const std::vector<Field<RenameOperation>> f = {
      field("operation_type", &RenameOperation::operation_type),
      field("original_path", &RenameOperation::original_path),
      field("new_path", &RenameOperation::new_path),
      field("backup_path", &RenameOperation::backup_path),
      field("operation_id", &RenameOperation::operation_id),
  };
  return f;
}

// The only key here that differs from its member: the settings are read from "_settings", not
// "settings".
const std::vector<Field<ApplyRenamesRequest>>& RecordTraits<ApplyRenamesRequest>::fields() {
  static const std::vector<Field<ApplyRenamesRequest>> f = {
      field("operations", &ApplyRenamesRequest::operations),
      field("server_id", &ApplyRenamesRequest::server_id),
      field("_settings", &ApplyRenamesRequest::settings),
  };
  return f;
}

// Unlike the apply request, this request carries its settings under plain "settings"; `scope` is a
// list of path strings.
const std::vector<Field<PreviewRenamesRequest>>& RecordTraits<PreviewRenamesRequest>::fields() {
  static const std::vector<Field<PreviewRenamesRequest>> f = {
      field("library_id", &PreviewRenamesRequest::library_id),
      field("scope", &PreviewRenamesRequest::scope),
      field("settings", &PreviewRenamesRequest::settings),
      field("server_id", &PreviewRenamesRequest::server_id),
  };
  return f;
}

// `year` is optional and held as a 32-bit integer, so a number outside that range cannot be stored
// in it.
const std::vector<Field<MovieDestinationItem>>& RecordTraits<MovieDestinationItem>::fields() {
  static const std::vector<Field<MovieDestinationItem>> f = {
      field("rating_key", &MovieDestinationItem::rating_key),
      field("original_path", &MovieDestinationItem::original_path),
      field("base_name", &MovieDestinationItem::base_name),
      field("title", &MovieDestinationItem::title),
      field("year", &MovieDestinationItem::year),
  };
  return f;
}

// The settings stay free-form JSON; roots and items are arrays.
const std::vector<Field<MovieDestinationRequest>>& RecordTraits<MovieDestinationRequest>::fields() {
  static const std::vector<Field<MovieDestinationRequest>> f = {
      field("settings", &MovieDestinationRequest::settings),
      field("library_roots", &MovieDestinationRequest::library_roots),
      field("items", &MovieDestinationRequest::items),
  };
  return f;
}

const std::vector<Field<CleanupEmptyFoldersRequest>>& RecordTraits<CleanupEmptyFoldersRequest>::fields() {
  static const std::vector<Field<CleanupEmptyFoldersRequest>> f = {
      field("server_id", &CleanupEmptyFoldersRequest::server_id),
      field("original_paths", &CleanupEmptyFoldersRequest::original_paths),
  };
  return f;
}

// Five replacement texts, one per character class, each a plain string.
const std::vector<Field<CharacterReplacement>>& RecordTraits<CharacterReplacement>::fields() {
  static const std::vector<Field<CharacterReplacement>> f = {
      field("separators", &CharacterReplacement::separators),
      field("quotes", &CharacterReplacement::quotes),
      field("wildcards", &CharacterReplacement::wildcards),
      field("brackets", &CharacterReplacement::brackets),
      field("general", &CharacterReplacement::general),
  };
  return f;
}

// The two counts are unsigned 64-bit, so a negative number cannot be stored in them.
const std::vector<Field<RenameResult>>& RecordTraits<RenameResult>::fields() {
  static const std::vector<Field<RenameResult>> f = {
      field("success", &RenameResult::success),
      field("operations_applied", &RenameResult::operations_applied),
      field("operations_failed", &RenameResult::operations_failed),
      field("rollback_log_path", &RenameResult::rollback_log_path),
      field("errors", &RenameResult::errors),
  };
  return f;
}

// Video and subtitle proposals are kept in separate lists, both of RenameOperation records.
const std::vector<Field<PreviewResult>>& RecordTraits<PreviewResult>::fields() {
  static const std::vector<Field<PreviewResult>> f = {
      field("video_operations", &PreviewResult::video_operations),
      field("subtitle_operations", &PreviewResult::subtitle_operations),
      field("warnings", &PreviewResult::warnings),
      field("blocking_errors", &PreviewResult::blocking_errors),
      field("missing_files", &PreviewResult::missing_files),
  };
  return f;
}

const std::vector<Field<MovieDestination>>& RecordTraits<MovieDestination>::fields() {
  static const std::vector<Field<MovieDestination>> f = {
      field("rating_key", &MovieDestination::rating_key),
      field("proposed", &MovieDestination::proposed),
  };
  return f;
}

const std::vector<Field<CleanupResult>>& RecordTraits<CleanupResult>::fields() {
  static const std::vector<Field<CleanupResult>> f = {
      field("removed_directories", &CleanupResult::removed_directories),
      field("errors", &CleanupResult::errors),
  };
  return f;
}

}  // namespace kestrova::json

namespace kestrova {

// A rollback log is read as one JSON array of RenameOperation records; any malformed entry fails
// the whole read.
Result<std::vector<RenameOperation>> read_rename_operations_text(std::string_view text) {
  return json::read_from_text<std::vector<RenameOperation>>(text);
}

}  // namespace kestrova
