"""Ends a stand-in once the process that started it has gone.

A test that dies (an abort, a crash) cannot stop the stand-ins it started;
left running, they would keep its output pipe open and the test runner would
wait for them until its time limit.
"""

import os
import signal
import threading
import time


def exit_with_parent():
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        # As a stop from outside would: the stand-in cleans up as usual.
        os.kill(os.getpid(), signal.SIGTERM)

    threading.Thread(target=watch, name="lifeline", daemon=True).start()
