"""Ends a stand-in once the process that started it has gone.

A test that dies (an abort, a crash) cannot stop the stand-ins it started;
left running, they would keep its output pipe open and the test runner would
wait for them until its time limit.
"""

import os
import signal
import threading
import time


def exit_with_parent(parent):
    """Stops this process once `parent` is no longer its parent.

    `parent` is the starter's own process id, handed in on the command line:
    a starter that died while Python was still starting is noticed at once,
    where the parent read here would already be whoever adopted this process.
    """

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        # As a stop from outside would: the stand-in cleans up as usual.
        os.kill(os.getpid(), signal.SIGTERM)

    threading.Thread(target=watch, name="lifeline", daemon=True).start()
