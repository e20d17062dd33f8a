#pragma once

namespace celanto {

// Ends the program from inside a command, bypassing the main window's close
// handler (nothing is asked, nothing is saved). Behind an interface so that a
// test can see the request without its own process ending.
class AppExit {
public:
    virtual ~AppExit() = default;
    // Leaves the event loop; the program then ends with this status.
    virtual void quit(int status) = 0;
};

// Leaves the application's event loop.
class QtAppExit final : public AppExit {
public:
    void quit(int status) override;
};

}  // namespace celanto
