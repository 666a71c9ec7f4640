"""The guest: a Debian kernel and busybox, fetched with apt-get download and
unpacked in the work directory (nothing is installed on the host), an
initramfs with the drivers, the runner and the libraries it links, and the
QEMU machine of one bus with its four optical drives.
"""
import base64
import fcntl
import io
import os
import re
import shutil
import subprocess
import tarfile

HERE = os.path.dirname(os.path.abspath(__file__))

# The drivers the cases need; their dependencies are found from the modules.
MODULES = ["ata_piix", "ahci", "virtio_pci", "virtio_scsi", "sr_mod", "isofs", "loop"]


class FetchError(Exception):
    pass


def run_quiet(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, **kw)


def apt_update():
    """The package lists, made anew once when a look-up finds nothing."""
    if not getattr(apt_update, "done", False):
        apt_update.done = True
        run_quiet(["apt-get", "update", "-qq"])
        return True
    return False


def kernel_package():
    """The package linux-image-amd64 stands for (linux-image-6.1.0-N-amd64)."""
    while True:
        res = run_quiet(["apt-cache", "depends", "linux-image-amd64"])
        for line in res.stdout.splitlines():
            m = re.match(r"\s*Depends:\s*(linux-image-\S+-amd64)\s*$", line)
            if m:
                return m.group(1)
        if not apt_update():
            raise FetchError("apt-cache knows no linux-image-amd64")


def fetch(package, into):
    """Downloads and unpacks a package into the directory into."""
    debs = os.path.join(into, "debs")
    os.makedirs(debs, exist_ok=True)
    while True:
        res = run_quiet(["apt-get", "download", package], cwd=debs)
        found = [f for f in os.listdir(debs) if f.startswith(package + "_") and f.endswith(".deb")]
        if res.returncode == 0 and found:
            break
        if not apt_update():
            raise FetchError("apt-get download %s failed: %s" % (package, res.stdout.strip()[-300:]))
    root = os.path.join(into, package)
    os.makedirs(root, exist_ok=True)
    subprocess.run(["dpkg-deb", "-x", os.path.join(debs, found[0]), root], check=True)
    return root


class Kernel:
    def __init__(self, root):
        boot = os.path.join(root, "boot")
        images = [f for f in os.listdir(boot) if f.startswith("vmlinuz-")]
        if not images:
            raise FetchError("the kernel package holds no vmlinuz")
        self.vmlinuz = os.path.join(boot, images[0])
        self.release = images[0][len("vmlinuz-"):]
        self.modules = os.path.join(root, "lib", "modules", self.release)
        self.by_name = {}
        for dirpath, _, names in os.walk(os.path.join(self.modules, "kernel")):
            for n in names:
                if n.endswith(".ko"):
                    self.by_name[n[:-3].replace("-", "_")] = os.path.join(dirpath, n)

    def load_order(self, wanted):
        """The modules wanted with all they depend on, each after its needs."""
        order, seen = [], set()

        def visit(name):
            name = name.replace("-", "_")
            if name in seen:
                return
            seen.add(name)
            path = self.by_name.get(name)
            if path is None:
                return   # built into the kernel
            depends = run_quiet(["modinfo", "-F", "depends", path]).stdout.strip()
            for dep in filter(None, depends.split(",")):
                visit(dep)
            order.append(name)

        for name in wanted:
            visit(name)
        return order


def libraries_of(binary):
    """The shared libraries ldd names for binary, the loader among them."""
    res = run_quiet(["ldd", binary])
    if "not a dynamic executable" in res.stdout:
        return []
    if res.returncode != 0:
        raise FetchError("ldd %s: %s" % (binary, res.stdout.strip()))
    libs = []
    for line in res.stdout.splitlines():
        m = re.search(r"=>\s*(/\S+)", line) or re.match(r"\s*(/\S+)", line)
        if m:
            libs.append(m.group(1))
    return libs


def build_initramfs(work, kernel, busybox_root, runner, image, plan, drives, run_limit):
    """The initramfs as an uncompressed newc cpio archive; returns its path."""
    root = os.path.join(work, "initramfs")
    if os.path.isdir(root):
        subprocess.run(["rm", "-rf", "--one-file-system", root], check=True)
    for d in ("bin", "dev", "proc", "sys", "modules", "disc", "mnt"):
        os.makedirs(os.path.join(root, d))
    shutil.copy(os.path.join(busybox_root, "bin", "busybox"), os.path.join(root, "bin", "busybox"))
    applets = run_quiet([os.path.join(root, "bin", "busybox"), "--list"]).stdout.split()
    for a in applets:
        if a != "busybox":
            os.symlink("busybox", os.path.join(root, "bin", a))
    order = kernel.load_order(MODULES)
    for name in order:
        shutil.copy(kernel.by_name[name], os.path.join(root, "modules", name + ".ko"))
    with open(os.path.join(root, "modules", "order"), "w") as f:
        f.write("\n".join(order) + "\n")
    shutil.copy(runner, os.path.join(root, "kormilan"))
    for lib in libraries_of(runner):
        dest = os.path.join(root, lib.lstrip("/"))
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        shutil.copy(os.path.realpath(lib), dest)
    shutil.copy(image, os.path.join(root, "disc", "disc.iso"))
    shutil.copy(os.path.join(HERE, "init.sh"), os.path.join(root, "init"))
    os.chmod(os.path.join(root, "init"), 0o755)
    with open(os.path.join(root, "plan.sh"), "w") as f:
        f.write(plan)
    with open(os.path.join(root, "drives"), "w") as f:
        f.write("\n".join(drives) + "\n")
    with open(os.path.join(root, "run-limit"), "w") as f:
        f.write("%d\n" % run_limit)
    archive = os.path.join(work, "initramfs.cpio")
    names = run_quiet(["find", "."], cwd=root).stdout
    with open(archive, "wb") as out:
        res = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet", "-R", "0:0"], cwd=root,
                             input=names.encode(), stdout=out, stderr=subprocess.PIPE)
    if res.returncode != 0:
        raise FetchError("cpio: " + res.stderr.decode(errors="replace"))
    return archive


# --- the machine -----------------------------------------------------------------

def kvm_works():
    """True when /dev/kvm opens and answers the API version QEMU needs."""
    try:
        fd = os.open("/dev/kvm", os.O_RDWR | os.O_CLOEXEC)
    except OSError:
        return False
    try:
        return fcntl.ioctl(fd, 0xAE00) == 12   # KVM_GET_API_VERSION
    except OSError:
        return False
    finally:
        os.close(fd)


def drive_node(name, image, rules):
    """A read-only CD medium: the image under blkdebug's rules."""
    return ('{"driver":"raw","node-name":"%s","read-only":true,'
            '"file":{"driver":"blkdebug","config":"%s",'
            '"image":{"driver":"file","filename":"%s","read-only":true}}}' % (name, rules, image))


def bus_devices(bus, drives):
    """The controller and the drives of a bus. drives: [(revision, node or
    None)]; the revision tells the drives apart in the guest (sysfs rev)."""
    args = []
    if bus == "ahci":
        args += ["-device", "ahci,id=ahci0"]
    elif bus == "scsi":
        args += ["-device", "virtio-scsi-pci,id=scsi0"]
    for i, (rev, node) in enumerate(drives):
        medium = ",drive=" + node if node else ""
        if bus == "ide":
            args += ["-device", "ide-cd,bus=ide.%d,unit=%d,ver=%s,rerror=report%s" % (i // 2, i % 2, rev, medium)]
        elif bus == "ahci":
            args += ["-device", "ide-cd,bus=ahci0.%d,ver=%s,rerror=report%s" % (i, rev, medium)]
        elif bus == "scsi":
            args += ["-device", "scsi-cd,bus=scsi0.0,scsi-id=%d,lun=0,ver=%s,rerror=report%s" % (i, rev, medium)]
        else:
            raise ValueError(bus)
    return args


def qemu_command(kernel, initramfs, accel, blockdevs, devices, console, results):
    cpu = "host" if accel == "kvm" else "max"
    cmd = ["qemu-system-x86_64", "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
           "-machine", "pc,accel=" + accel, "-cpu", cpu, "-smp", "1", "-m", "512", "-net", "none",
           "-kernel", kernel.vmlinuz] + (["-initrd", initramfs] if initramfs else []) + [
           "-append", "console=ttyS0 panic=-1 quiet loglevel=3",
           "-serial", "file:" + console, "-serial", "file:" + results]
    for node in blockdevs:
        cmd += ["-blockdev", node]
    return cmd + devices


def decode_results(text):
    """The cases' files sent back: {case: {file name: text}}, and whether the
    guest finished its plan. Only the regular files of the case's own
    directory are taken, and nothing is written."""
    cases, current, lines = {}, None, []
    done = False
    for raw in text.splitlines():
        line = raw.strip("\r")
        m = re.match(r"^=== (case|end) (\S+)$", line)
        if m and m.group(1) == "case":
            current, lines = m.group(2), []
        elif m and current == m.group(2):
            files = {}
            try:
                data = base64.b64decode("".join(lines), validate=False)
                with tarfile.open(fileobj=io.BytesIO(data), mode="r:") as tar:
                    for member in tar.getmembers():
                        name = member.name[2:] if member.name.startswith("./") else member.name
                        if member.isreg() and "/" not in name and name:
                            files[name] = tar.extractfile(member).read().decode("utf-8", "replace")
            except (ValueError, tarfile.TarError) as e:
                files = {"notes": "the case's files came back damaged: %s" % e}
            cases[current] = files
            current = None
        elif line == "=== done":
            done = True
        elif current is not None:
            lines.append(line)
    return cases, done
