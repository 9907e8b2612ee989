/*
 * Builds a trace from an SHM database. The design file's names become signals and its scopes are
 * listed. Each transition file is then decoded against that signal count, and all the decoded
 * files are written into one store.
 */
#include "readers/shm/shm.hpp"

#include "readers/names/found.hpp"
#include "readers/shm/dsn.hpp"
#include "readers/shm/files.hpp"
#include "readers/shm/trn.hpp"
#include "util/read_file.hpp"

namespace wavesift::shm {

Result<TraceData> from_file(const std::string &path) {
  Result<DatabaseFiles> files = resolve_database(path);
  if (!files.ok()) return Error{files.error()};

  TraceData record;
  if (const auto &dsn_path = files.value().dsn) {
    Result<std::vector<uint8_t>> bytes = read_file_bytes(*dsn_path);
    if (!bytes.ok()) return Error{"DSN: " + bytes.error()};
    Result<Design> design = parse_dsn(bytes.value());
    if (!design.ok()) return Error{design.error()};
    // The design lists each name once and every occurrence of a scope.
    for (const std::string &name : design.value().signal_names)
      names::add_found_name(record.names, name);
    for (const std::string &scope : design.value().scopes)
      record.names.list_scope(record.names.add_node(kRootNode, scope));
  }

  // Counted only after the design has been entered. With no design file this is 0, and decode_trn
  // then returns nothing for every transition file.
  const size_t names = record.names.signal_count();
  std::vector<TrnFile> decoded;
  for (const std::string &trn : files.value().trn) {
    // An unreadable or unrecognised transition file is skipped, not reported.
    Result<std::vector<uint8_t>> bytes = read_file_bytes(trn);
    if (!bytes.ok()) continue;
    if (auto file = decode_trn(bytes.value(), names)) decoded.push_back(std::move(*file));
  }
  // Runs even when no file was decoded; in that case the timestamps are just 0.
  write_transitions(decoded, names, record);
  return record;
}

} // namespace wavesift::shm
