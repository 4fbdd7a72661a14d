#include "typeahead.h"

namespace {

constexpr unsigned cr = '\r';
constexpr unsigned lf = '\n';

} // namespace

typed_ahead split_typed_ahead(const std::vector<key_event>& events)
{
    typed_ahead t;
    std::vector<key_event> line; // the key presses since the last line end
    for (const key_event& e : events) {
        if (!e.down) {
            continue; // a line read takes key presses only
        }
        if (e.ch != cr && e.ch != lf) {
            line.push_back(e);
            continue;
        }
        // An empty line is no total: so the LF of a CR LF pair, and an LF
        // that the line read left after taking its CR, are no line either.
        if (!line.empty()) {
            t.lines.insert(t.lines.end(), line.begin(), line.end());
            t.lines.push_back({true, vk_return, cr, 0});
            line.clear();
        }
    }
    unsigned high = 0;
    for (auto e = line.begin(); e != line.end() && !t.key; ++e) {
        t.key = decide_key(*e, high);
    }
    return t;
}
