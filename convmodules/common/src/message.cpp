// Messages of a converter module to the protocol and the window.
#include "cvmod/message.h"

#include <cstring>

#include "cvmod/report.h"
#include "velk/ptv.h"

namespace cvmod {

void Insert::fill() const {
    switch (kind_) {
        case Kind::kText: {
            // A null text goes in as an empty one, since strlen must not be given null.
            const char* t = text_ != nullptr ? text_ : "";
            const auto n = static_cast<int16_t>(std::strlen(t));
            (void)PTVTXT(t, n, n);
            break;
        }
        // The stored number serves as both lengths, so no terminating zero is looked for here.
        case Kind::kSized: (void)PTVTXT(text_, number_, static_cast<int16_t>(number_)); break;
        case Kind::kShort: (void)PTVI2(static_cast<int16_t>(number_)); break;
        case Kind::kLong: (void)PTVI4(number_); break;
    }
}

void load(int16_t n, std::initializer_list<Insert> inserts) {
    (void)PTVEIN(n);
    // The inserts follow the message number in list order.
    for (const Insert& i : inserts) i.fill();
}

void say(int16_t n, std::initializer_list<Insert> inserts) {
    if (inserts.size() == 0) {
        protocol_text(n);
        window_text(n);
        return;
    }
    // Loaded once for both outputs, so it must come before either.
    load(n, inserts);
    protocol();
    window();
}

}  // namespace cvmod
