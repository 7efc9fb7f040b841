#include "cli/signal_hold.h"

namespace zeph::cli {

namespace {

volatile std::sig_atomic_t caughtSignal = 0;
int stopping = 0;

void note(int signal) {
  if (caughtSignal == 0) caughtSignal = signal;
}

}  // namespace

SignalHold::SignalHold() {
  caughtSignal = 0;
  struct sigaction action {};
  action.sa_handler = note;
  action.sa_flags = SA_RESTART;  // the work goes on; it looks at caught() itself
  sigemptyset(&action.sa_mask);
  for (const Held& signal : kSignals) sigaddset(&action.sa_mask, signal.number);
  for (size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i].number, nullptr, &before_[i]);
    if (before_[i].sa_handler != SIG_IGN) sigaction(kSignals[i].number, &action, nullptr);
  }
}

SignalHold::~SignalHold() {
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i].number, &before_[i], nullptr);
}

int SignalHold::caught() const {
  return caughtSignal;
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
