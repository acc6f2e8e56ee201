#pragma once
// The two flags the add-on and version controllers share: `is_updating` while any program
// check of theirs, add-on pass or reinstall runs (neither starts another meanwhile), and
// `has_update` once a program check found a newer version (it never goes back until the
// program restarts). Interface thread only; the core controller owns the one instance.

namespace varnel::addons {

struct UpdateFlags {
    bool is_updating = false;
    bool has_update = false;
};

}  // namespace varnel::addons
