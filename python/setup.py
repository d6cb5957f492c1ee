# The wheel carries the shared libraries beside the module, so it is made
# for this platform, though it holds no extension compiled per Python
# version: py3-none-<platform>. Run in the build tree's python folder, which
# CMake fills (python/CMakeLists.txt).
import os
import re

from setuptools import setup
from setuptools.dist import Distribution
from wheel.bdist_wheel import bdist_wheel


class PlatformWheel(bdist_wheel):
    def finalize_options(self):
        super().finalize_options()
        self.root_is_pure = False

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


class BinaryDistribution(Distribution):
    def has_ext_modules(self):
        return True


def version() -> str:
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "wmfslice", "_version.py"), encoding="utf-8") as file:
        return re.search(r'__version__ = "([^"]+)"', file.read()).group(1)


setup(
    version=version(),
    packages=["wmfslice"],
    package_data={"wmfslice": ["libwmfslice*.so.*", "py.typed"]},
    cmdclass={"bdist_wheel": PlatformWheel},
    distclass=BinaryDistribution,
)
