#pragma once
// The mapped local folders a run may touch. A path is inside the library only where it really
// is: under a mapped local root as written, and, with every link on its way resolved, under the
// place that root really is. A link inside a library never leads a run outside it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_text.h"
#include "path_map/path_mappings.h"
#include "rename_records/rename_records.h"

namespace kestrova {

// The deepest `local_root` of the mappings under which `local_path` lies (`path_below_root`, local
// rules: letter case counts; "/lib//" is as deep as "/lib"); the first of equally deep ones. An
// empty root never wins.
std::optional<std::string> match_mapping_root(std::string_view local_path, const std::vector<PathMapping>& mappings);

// How an operation's paths are looked at: a "convert" reads its source and may write its output
// in place, through a link; "rename" and "move" move the entry itself, so a link is moved as one.
FinalPiece final_piece_of(const RenameOperation& operation);

// A folder's real location, once asked, stands until `forget_folder_lookups`: right while every
// path is checked before any file moves (an apply), and across moves of plain files, which change
// no folder's place. Whoever moves a folder or a link between checks calls it.
class LibraryFolders {
 public:
  explicit LibraryFolders(std::vector<PathMapping> mappings) : mappings_(std::move(mappings)) {}

  // Where a local path stands: the root that holds it as written (none: outside every mapped
  // root), and whether it also lies there with its links resolved.
  struct Placement {
    std::optional<std::string> root;
    bool really_inside = false;
  };
  Placement place(std::string_view path, FinalPiece final_piece) const;

  // Whether the path lies inside, as written and really.
  bool holds(std::string_view path, FinalPiece final_piece) const {
    return place(path, final_piece).really_inside;
  }

  void forget_folder_lookups() {
    real_locations_ = {};
    real_roots_.clear();
  }

 private:
  std::vector<PathMapping> mappings_;
  // Each folder's real location, asked once.
  mutable RealLocations real_locations_;
  // Each root's real location, asked once per root and run ("" when it cannot be found).
  mutable std::vector<std::pair<std::string, std::string>> real_roots_;
  const std::string& real_root(const std::string& root) const;
};

// The tail of a failure for a path that a link leads out of its root.
std::string outside_library_folder(std::string_view root);

}  // namespace kestrova
