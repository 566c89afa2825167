#include "video_rename/library_folders.h"

namespace kestrova {

std::optional<std::string> match_mapping_root(std::string_view local_path, const std::vector<PathMapping>& mappings) {
  const std::string* best = nullptr;
  std::size_t best_rest = 0;
  for (const auto& mapping : mappings) {
    // The destination is built from the root as written, so the source must lie under it as
    // written too. The deepest root leaves the least of the path below it, however it is spelled.
    auto rest = path_below_root(local_path, mapping.local_root, PathRules::Local);
    if (rest && (!best || rest->size() < best_rest)) {
      best = &mapping.local_root;
      best_rest = rest->size();
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

FinalPiece final_piece_of(const RenameOperation& operation) {
  return operation.operation_type == "convert" ? FinalPiece::Followed : FinalPiece::Kept;
}

const std::string& LibraryFolders::real_root(const std::string& root) const {
  for (const auto& [written, real] : real_roots_) {
    if (written == root) return real;
  }
  // A root that is itself a link counts where it leads.
  real_roots_.emplace_back(root, real_location(root, FinalPiece::Followed).value_or(""));
  return real_roots_.back().second;
}

LibraryFolders::Placement LibraryFolders::place(std::string_view path, FinalPiece final_piece) const {
  Placement out;
  out.root = match_mapping_root(path, mappings_);
  if (!out.root) return out;
  const std::string& real = real_root(*out.root);
  if (real.empty()) return out;
  auto located = real_locations_.of(path, final_piece);
  out.really_inside = located && lies_under_root(*located, real, PathRules::Local);
  return out;
}

std::string outside_library_folder(std::string_view root) {
  return "it lies outside the library folder " + std::string(root);
}

}  // namespace kestrova
