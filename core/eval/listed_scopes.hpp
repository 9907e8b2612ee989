#pragma once
// The hierarchy by the trace's own scope list: a scope or signal belongs to the innermost
// listed scope that its name begins with (followed by a dot), or to the top level ("") when
// there is none. An escaped identifier's own dots (dut.\cfg.mode) then split nothing, unlike
// the plain dotted rule of eval/scope.
#include <string>
#include <string_view>
#include <vector>

#include "trace/trace.hpp"

namespace wavesift {

// The listed scopes that belong to `scope`, each once, in order of first listing.
std::vector<std::string> listed_child_scopes(const Trace &trace, std::string_view scope);
// The signals that belong to `scope`, in name order.
std::vector<std::string> listed_child_signals(const Trace &trace, std::string_view scope);

} // namespace wavesift
