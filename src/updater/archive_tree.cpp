#include "updater/archive_tree.h"

#include <vector>

namespace {

using Kind = ArchiveTree::Kind;

// Longer than the system takes for a link's target; also keeps the walk short.
constexpr size_t kMaxTarget = 4096;
// As the kernel: past this many links in one path it gives up (ELOOP).
constexpr int kMaxHops = 40;

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += out.empty() ? part : "/" + part;
  return out;
}


// Walks `target` from the folder `at`, following the links met; false once it climbs
// above its first `floor` names or loops. Names not (yet) there are taken as folders.
bool follow(const ArchiveTree& tree, std::vector<std::string>& at, const std::string& target, size_t floor,
            int& hops) {
  if (target.empty() || target[0] == '/' || target.size() > kMaxTarget) return false;
  for (const std::string& part : archive_path_parts(target)) {
    if (part == "..") {
      if (at.size() <= floor) return false;
      at.pop_back();
      continue;
    }
    at.push_back(part);
    const auto node = tree.nodes.find(joined(at));
    if (node == tree.nodes.end() || node->second.kind != Kind::link) continue;
    if (++hops > kMaxHops) return false;
    at.pop_back();
    if (!follow(tree, at, node->second.target, floor, hops)) return false;
  }
  return true;
}

bool link_stays_inside(const ArchiveTree& tree, const std::string& path, const std::string& target, size_t floor) {
  std::vector<std::string> at = archive_path_parts(path);
  at.pop_back();
  int hops = 0;
  return follow(tree, at, target, floor, hops);
}

// Its folders must be folders (made for it when missing), never links or files, and the
// name itself new.
bool place(ArchiveTree& tree, const std::string& path, Kind kind, const std::string& target = {}) {
  const std::vector<std::string> parts = archive_path_parts(path);
  if (parts.empty()) return kind == Kind::folder;  // the unpack folder itself
  std::string prefix;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    prefix += prefix.empty() ? parts[i] : "/" + parts[i];
    const auto [node, made] = tree.nodes.try_emplace(prefix);
    if (!made && node->second.kind != Kind::implied_folder && node->second.kind != Kind::folder) return false;
  }
  const auto [node, made] = tree.nodes.try_emplace(path);
  if (!made && !(kind == Kind::folder && node->second.kind == Kind::implied_folder)) return false;
  node->second.kind = kind;
  node->second.target = target;
  return true;
}

}  // namespace

bool add_archive_folder(ArchiveTree& tree, const std::string& path) { return place(tree, path, Kind::folder); }

bool add_archive_file(ArchiveTree& tree, const std::string& path) { return place(tree, path, Kind::file); }

bool add_archive_symlink(ArchiveTree& tree, const std::string& path, const std::string& target) {
  return !path.empty() && link_stays_inside(tree, path, target, 0) && place(tree, path, Kind::link, target);
}

bool add_found_symlink(ArchiveTree& tree, const std::string& path, const std::string& target) {
  return !path.empty() && place(tree, path, Kind::link, target);
}

bool archive_links_stay_inside(const ArchiveTree& tree, const std::string& root) {
  const size_t floor = archive_path_parts(root).size();
  for (const auto& [path, node] : tree.nodes)
    if (node.kind == Kind::link && !link_stays_inside(tree, path, node.target, floor)) return false;
  return true;
}

bool is_archive_file(const ArchiveTree& tree, const std::string& path) {
  const auto node = tree.nodes.find(path);
  return node != tree.nodes.end() && node->second.kind == Kind::file;
}

std::vector<std::string> archive_path_parts(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out.push_back(std::move(part));
    start = end + 1;
  }
  return out;
}
