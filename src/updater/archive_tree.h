// The folder an archive unpacks into, as it grows member by member: which names are
// folders, files and links, and where a link leads once followed as on disk.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ArchiveTree {
  enum class Kind { implied_folder, folder, file, link };
  struct Node {
    Kind kind = Kind::implied_folder;
    std::string target;  // a link's
  };
  std::map<std::string, Node> nodes;  // clean relative paths, "a/b"
};

// Each adds one member by its clean path; false when it cannot be unpacked without
// harm: a name used before, a path through a link or a file, a link leading out of the
// folder, a hard link to anything but an earlier file.
bool add_archive_folder(ArchiveTree& tree, const std::string& path);
bool add_archive_file(ArchiveTree& tree, const std::string& path);
bool add_archive_symlink(ArchiveTree& tree, const std::string& path, const std::string& target);
// A link as found on disk, in whatever order: judged with the others once all are in.
bool add_found_symlink(ArchiveTree& tree, const std::string& path, const std::string& target);
// Every link again, now that all members are known: a later link can change where an
// earlier one leads (x -> y/.. before y -> .). Inside `root` ("" or "name/"), which is
// what becomes the program's folder, never above it even on the way.
bool archive_links_stay_inside(const ArchiveTree& tree, const std::string& root);
bool is_archive_file(const ArchiveTree& tree, const std::string& path);
// The names of a path between its slashes, "" and "." left out ("./a//b/" is a, b).
std::vector<std::string> archive_path_parts(const std::string& path);
