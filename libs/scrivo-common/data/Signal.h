#pragma once
// The data objects' signals: each guards its callbacks with its own mutex,
// calls them outside it in connection order, and lets a callback's exception
// reach the operation that fired.

#include <boost/signals2/signal.hpp>

namespace ov::scrivo::data {

template <class... Args>
using Signal = boost::signals2::signal<void(Args...)>;

} // namespace ov::scrivo::data
