#include "cli/signal_hold.h"

namespace zeph::cli {

namespace {

int stopping = 0;

}  // namespace

SignalHold::SignalHold() {
  clearNotes();
  for (const Held& signal : kSignals)
    if (!isIgnored(signal.number)) actions_.note(signal.number);
}

int SignalHold::caught() const {
  return firstNote();
}

std::string signalName(int signal) {
  for (const SignalHold::Held& held : SignalHold::kSignals)
    if (held.number == signal) return held.name;
  return "signal " + std::to_string(signal);
}

int stoppingSignal() {
  return stopping;
}

void setStoppingSignal(int signal) {
  stopping = signal;
}

}  // namespace zeph::cli
