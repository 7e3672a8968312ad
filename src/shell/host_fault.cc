// Host fault seam for tests.
