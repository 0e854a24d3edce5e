# SPDX-License-Identifier: GPL-3.0-or-later
# Shortcuts for ./build.sh, for those who have make.
.PHONY: run test package screenshots
run:
	./build.sh run
test:
	./build.sh test
package:
	./build.sh package
screenshots:
	./build.sh screenshots
