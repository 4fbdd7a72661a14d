#include "typeahead.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr unsigned cr = '\r';
constexpr unsigned lf = '\n';
constexpr unsigned long alt = 0x0003; // the console's right and left Alt

} // namespace

typed_ahead split_typed_ahead(const std::vector<key_event>& events)
{
    typed_ahead t;
    std::vector<key_event> line;   // the key presses since the last line end
    std::vector<std::size_t> from; // the place of each among the events
    for (std::size_t i = 0; i < events.size(); ++i) {
        const key_event& held = events[i];
        if (!is_press(held)) {
            continue; // a line read takes key presses only
        }
        // One press a character: a held key's, and the character that ends
        // an Alt+numpad sequence, as a press of that character alone.
        const key_event e = held.down ? key_event{true, held.vk, held.ch, held.mods} : key_event{true, 0, held.ch, 0};
        // A count of 0, which a program writing events may give, is one too.
        for (unsigned n = 0; n < std::max(held.repeat, 1U); ++n) {
            if (e.ch != cr && e.ch != lf) {
                line.push_back(e);
                from.push_back(i);
                continue;
            }
            // An empty line is no total: so the LF of a CR LF pair, and an LF
            // that the line read left after taking its CR, are no line either.
            if (!line.empty()) {
                // Alt and the keypad's digits of an Alt+numpad sequence type
                // nothing: its character alone goes back.
                std::copy_if(line.begin(), line.end(), std::back_inserter(t.lines),
                    [](const key_event& k) { return k.ch != 0 || (k.mods & alt) == 0; });
                t.lines.push_back({true, vk_return, cr, 0});
                line.clear();
                from.clear();
            }
        }
    }
    t.taken = events.size();
    unsigned high = 0;
    for (std::size_t k = 0; k < line.size() && !t.key; ++k) {
        t.key = decide_key(line[k], high);
        if (t.key) {
            t.taken = from[k] + 1;
        }
    }
    return t;
}
