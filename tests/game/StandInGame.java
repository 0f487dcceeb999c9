// Plays the game in the launch tests: shows what the launcher handed it,
// writes to both streams, then exits with -Dstandin.exit (0 by default) or,
// with -Dstandin.wait=true, waits to be killed. With -Dstandin.pidfile=FILE
// it first writes its process id there (relative to the game folder).
import java.lang.management.ManagementFactory;
import java.nio.file.Files;
import java.nio.file.Path;

public class StandInGame {
  public static void main(String[] args) throws Exception {
    String pidFile = System.getProperty("standin.pidfile");
    if (pidFile != null) Files.writeString(Path.of(pidFile), Long.toString(ProcessHandle.current().pid()));
    System.out.println("jvm " + String.join(" ", ManagementFactory.getRuntimeMXBean().getInputArguments()));
    System.out.println("args " + String.join(" ", args));
    System.out.println("classpath " + System.getProperty("java.class.path"));
    System.out.println("cwd " + System.getProperty("user.dir"));
    String token = "";
    for (int i = 0; i + 1 < args.length; i++) {
      if (args[i].equals("--accessToken") || args[i].equals("--session")) token = args[i + 1];
    }
    System.out.println("token is " + token + " and again " + token);
    System.err.println("a line on stderr");
    if (Boolean.getBoolean("standin.wait")) {
      System.out.println("waiting to be killed");
      System.out.flush();
      Thread.sleep(Long.MAX_VALUE);
    }
    System.out.print("last line without a newline");
    System.out.flush();
    System.exit(Integer.getInteger("standin.exit", 0));
  }
}
