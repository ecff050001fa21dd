"""Expectations for the Python test scripts: each failed one is printed at
once and counted, so that a script reports every mismatch and not only the
first; `exit_status` ends the script with the count's verdict.

    import expectations
    from expectations import expect
    expect(result["status"] == 0, f"exit status {result['status']}")
    ...
    return expectations.exit_status()
"""

failures = []


def expect(condition, message):
    """Counts and prints message when condition is false; returns condition."""
    if not condition:
        failures.append(message)
        print("FAILED: " + message)
    return condition


def exit_status():
    """1 (after a count of the failures) when any expectation failed, else 0."""
    if failures:
        print(f"{len(failures)} expectation(s) failed")
        return 1
    return 0
